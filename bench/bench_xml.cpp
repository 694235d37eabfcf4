// Writing and reading the XML form of a large enumeration-style reply,
// against pugixml's own parse and print of the same text as the anchor.
// The Memory benchmarks report the peak heap of one read relative to the
// text size (counters "peak_x_utf8" and "peak_x_utf16").
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <pugixml.hpp>
#include <string>

#include "core/PropertySetXml.h"
#include "platform/TextConv.h"

using namespace PropertySets;

namespace {

// ---- heap accounting (operator new and pugixml's allocator) ----------------
std::atomic<size_t> g_current{0};
std::atomic<size_t> g_peak{0};

void *CountedAlloc(size_t n) {
  void *p = std::malloc(n + 16);
  if (!p) return nullptr;
  *static_cast<size_t *>(p) = n;
  size_t now = g_current.fetch_add(n) + n;
  size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char *>(p) + 16;
}

void CountedFree(void *p) {
  if (!p) return;
  char *base = static_cast<char *>(p) - 16;
  g_current.fetch_sub(*reinterpret_cast<size_t *>(base));
  std::free(base);
}

struct PugiHooks {
  PugiHooks() { pugi::set_memory_management_functions(CountedAlloc, CountedFree); }
} g_pugiHooks;

// ---- the fixture ------------------------------------------------------------
CPropertySetPtr MakeReply() {
  CPropertySetPtr reply = CPropertySet::Create();
  CPropertySetPtr data = CPropertySet::Create();
  for (uint32_t i = 0; i < 10000; ++i) {
    CPropertySetPtr obj = CPropertySet::Create();
    obj->SetUInt32("ID", i);
    obj->SetUInt32("SiteID", 1);
    obj->SetUInt32("Flags", i & 7);
    obj->SetUInt32("MaxSessions", 250);
    obj->SetUInt32("Enabled", 1);
    obj->SetUInt32("Port", 3389);
    obj->SetInt32("Priority", -1);
    obj->SetInt32("Offset", static_cast<int32_t>(i) - 5000);
    obj->SetUInt64("Created", 1700000000000ull + i);
    obj->SetUInt64("Modified", 1700000500000ull + i);
    obj->SetWString("Name", u"TS-SERVER-" + qz::Utf8ToUtf16(std::to_string(i)));
    obj->SetWString("Description", u"Terminal server in rack <B> & row \"7\"");
    obj->SetWString("Address", u"10.0.0." + qz::Utf8ToUtf16(std::to_string(i % 250)));
    obj->SetWString("Domain", u"corp.example");
    obj->SetWString("CreatedBy", u"administrator");
    obj->SetWString("Notes", u"", false);
    obj->SetWString("Path", u"C:\\Program Files\\App\\bin", true);
    obj->SetString("Group", "default");
    const uint8_t sid[] = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 7, 8, 9, 10};
    obj->SetBinary("SID", sid, sizeof sid);
    CPropertySetPtr audit = CPropertySet::Create();
    audit->SetUInt32("Time", 1700000000u + i);
    obj->SetPropertySet("Audit", audit);
    char name[16];
    std::snprintf(name, sizeof name, "Obj%04u", i);
    data->SetPropertySet(name, obj);
  }
  reply->SetPropertySet("Data", data);
  return reply;
}

const CPropertySetPtr &Reply() {
  static CPropertySetPtr reply = MakeReply();
  return reply;
}
const std::string &ReplyText() {
  static std::string text = PropertySetToXmlUtf8(Reply(), "RootXML");
  return text;
}
const std::u16string &ReplyText16() {
  static std::u16string text = qz::Utf8ToUtf16(ReplyText());
  return text;
}

class StringWriter : public pugi::xml_writer {
 public:
  std::string out;
  void write(const void *data, size_t size) override { out.append(static_cast<const char *>(data), size); }
};

// ---- writing ----------------------------------------------------------------
void BM_WriteXmlUtf8(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(PropertySetToXmlUtf8(Reply(), "RootXML"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ReplyText().size()));
}
BENCHMARK(BM_WriteXmlUtf8)->Unit(benchmark::kMillisecond);

void BM_WriteXmlUtf16(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(PropertySetToXml(Reply(), "RootXML"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ReplyText().size()));
}
BENCHMARK(BM_WriteXmlUtf16)->Unit(benchmark::kMillisecond);

void BM_AnchorPugiPrint(benchmark::State &state) {
  pugi::xml_document doc;
  doc.load_string(ReplyText().c_str());
  for (auto _ : state) {
    StringWriter w;
    doc.save(w, "", pugi::format_raw | pugi::format_no_declaration);
    benchmark::DoNotOptimize(w.out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ReplyText().size()));
}
BENCHMARK(BM_AnchorPugiPrint)->Unit(benchmark::kMillisecond);

// ---- reading ----------------------------------------------------------------
void BM_ReadXmlUtf8(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(XmlToPropertySetUtf8(ReplyText(), "RootXML"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ReplyText().size()));
}
BENCHMARK(BM_ReadXmlUtf8)->Unit(benchmark::kMillisecond);

void BM_ReadXmlUtf16(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(XmlToPropertySet(ReplyText16(), "RootXML"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ReplyText().size()));
}
BENCHMARK(BM_ReadXmlUtf16)->Unit(benchmark::kMillisecond);

void BM_AnchorPugiParse(benchmark::State &state) {
  for (auto _ : state) {
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_buffer(ReplyText().data(), ReplyText().size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ReplyText().size()));
}
BENCHMARK(BM_AnchorPugiParse)->Unit(benchmark::kMillisecond);

// ---- peak memory of one read -----------------------------------------------
template <bool kWide>
void BM_ReadPeakMemory(benchmark::State &state) {
  const size_t utf8Bytes = ReplyText().size();
  const size_t utf16Bytes = ReplyText16().size() * sizeof(char16_t);
  double peak = 0;
  for (auto _ : state) {
    const size_t base = g_current.load();
    g_peak.store(base);
    {
      CPropertySetPtr s = kWide ? XmlToPropertySet(ReplyText16(), "RootXML")
                                : XmlToPropertySetUtf8(ReplyText(), "RootXML");
      benchmark::DoNotOptimize(s);
    }
    peak = static_cast<double>(g_peak.load() - base);
  }
  state.counters["text_MB_utf8"] = static_cast<double>(utf8Bytes) / 1e6;
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["peak_x_utf8"] = peak / static_cast<double>(utf8Bytes);
  state.counters["peak_x_utf16"] = peak / static_cast<double>(utf16Bytes);
}
BENCHMARK_TEMPLATE(BM_ReadPeakMemory, false)->Name("BM_ReadPeakMemory/utf8")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ReadPeakMemory, true)->Name("BM_ReadPeakMemory/utf16")->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

void *operator new(size_t n) {
  if (void *p = CountedAlloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void *operator new[](size_t n) {
  if (void *p = CountedAlloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept { CountedFree(p); }
void operator delete[](void *p) noexcept { CountedFree(p); }
void operator delete(void *p, size_t) noexcept { CountedFree(p); }
void operator delete[](void *p, size_t) noexcept { CountedFree(p); }

BENCHMARK_MAIN();
