/*
 * Holds one process-wide session, logged on through Sett_Init and Sett_Connect against the replay
 * peer, and formats the benchmarks' summary table.
 */
#include "support/ExportsRig.h"

#include <algorithm>
#include <cstdio>

namespace qzbench {

ExportsRig &ExportsRig::Shared() {
  static ExportsRig *rig = new ExportsRig();  // lives until exit, like the library's own state
  return *rig;
}

ExportsRig::ExportsRig() {
  // If Init or Connect fails, m_session stays null and ok() reports it. The peer member is already
  // built here, so Server() is valid.
  if (Sett_Init() != 1) return;
  int error = 0;
  m_session = Sett_Connect("bench", "bench", m_peer.Server().c_str(), &error);
  if (!m_session) std::fprintf(stderr, "bench: Sett_Connect failed with %d\n", error);
}

std::string ExportsRig::LastError() const {
  int code = 0;
  Sett_GetErrorCode(m_session, &code);
  char *xml = nullptr;
  std::string record;
  // The record is left empty when the error info call fails or gives no text.
  if (Sett_GetErrorInfo(m_session, &xml) && xml) record = xml;
  Sett_FreeMem(xml);
  return "error " + std::to_string(code) + ": " + record;
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

void SummaryTable::Print(const std::string &title, const std::string &notes) const {
  std::vector<size_t> widths(m_columns.size());
  for (size_t c = 0; c < m_columns.size(); ++c) widths[c] = m_columns[c].size();
  // Each column is as wide as its longest header or cell; cells past the header count are ignored
  // and short rows print blanks.
  for (const auto &row : m_rows)
    for (size_t c = 0; c < row.size() && c < widths.size(); ++c)
      widths[c] = std::max(widths[c], row[c].size());
  std::printf("\n%s\n", title.c_str());
  auto line = [&](const std::vector<std::string> &cells) {
    for (size_t c = 0; c < widths.size(); ++c)
      std::printf("%s%*s", c ? "  " : "", int(widths[c]), c < cells.size() ? cells[c].c_str() : "");
    std::printf("\n");
  };
  line(m_columns);
  for (const auto &row : m_rows) line(row);
  if (!notes.empty()) std::printf("%s\n", notes.c_str());
}

}  // namespace qzbench
