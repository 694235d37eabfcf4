// One logged-on session through the exported functions against a
// ReplayPeer, shared by the benchmarks of a program, and the summary table
// they print at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qzsett.h"
#include "support/ReplayPeer.h"

namespace qzbench {

class ExportsRig {
 public:
  // Starts the peer, Sett_Init, Sett_Connect; ok() tells whether it worked.
  static ExportsRig &Shared();

  bool ok() const { return m_session != nullptr; }
  ApiSession *Session() const { return m_session; }
  ReplayPeer &Peer() { return m_peer; }
  // "error N: <record>" of the session's last failure.
  std::string LastError() const;

 private:
  ExportsRig();
  ReplayPeer m_peer;
  ApiSession *m_session = nullptr;
};

// Rows printed after the benchmarks, so that a reader sees the figure, its
// anchor, the ratio and the target side by side.
class SummaryTable {
 public:
  explicit SummaryTable(std::vector<std::string> columns) : m_columns(std::move(columns)) {}
  void AddRow(std::vector<std::string> cells) { m_rows.push_back(std::move(cells)); }
  void Print(const std::string &title, const std::string &notes) const;

 private:
  std::vector<std::string> m_columns;
  std::vector<std::vector<std::string>> m_rows;
};

std::string Fixed(double value, int decimals);

}  // namespace qzbench
