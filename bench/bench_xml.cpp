// The XML form of a large enumeration reply (10,000 objects of 20 values,
// about 8.7 MB of UTF-8), against pugixml on the same text:
//   Write/*  our streaming writer    anchor: pugixml printing the parsed text
//                                     target ratio 1.5
//   Read/*   text to property set,    anchor: pugixml parsing the same text
//            the set freed again      (its document freed again); target 2.5
//   Peak/*   heap at the peak of one read over the UTF-8 text size: counters
//            peak_x_text (ours) and anchor_x_text (pugixml parse); target 4
// Each timed row runs ours and the anchor alternately (see BenchPairs.h).
// "free_ms" is the part of a read spent freeing the set afterwards.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <pugixml.hpp>
#include <string>

#include "BenchPairs.h"
#include "ReplyFixture.h"
#include "core/PropertySetXml.h"
#include "core/RootXml.h"
#include "platform/TextConv.h"

using namespace PropertySets;

namespace {

// ---- heap accounting (operator new and pugixml's allocator) ----------------
std::atomic<size_t> g_current{0};
std::atomic<size_t> g_peak{0};

// Places each block 16 bytes past the start of a malloc'd area and stores the requested size in
// those 16 bytes, so CountedFree can subtract the same n without being told the size; the offset
// keeps a 16-byte-aligned malloc result 16-byte aligned.
void *CountedAlloc(size_t n) {
  void *p = std::malloc(n + 16);
  if (!p) return nullptr;
  *static_cast<size_t *>(p) = n;
  size_t now = g_current.fetch_add(n) + n;
  size_t peak = g_peak.load();
  // Raises g_peak only while this allocation's total exceeds it; a failed compare_exchange_weak
  // reloads peak, so a concurrent higher value is never lowered (peak 120, now 110: the loop ends
  // at once).
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char *>(p) + 16;
}

// A null pointer is a no-op, as delete on null must be; any other pointer must come from
// CountedAlloc, or the size read below is not a header.
void CountedFree(void *p) {
  if (!p) return;
  char *base = static_cast<char *>(p) - 16;
  g_current.fetch_sub(*reinterpret_cast<size_t *>(base));
  std::free(base);
}

// Constructed during static initialisation, so every pugixml allocation in the benchmarks goes
// through the same counters as operator new and shows up in PeakOf.
struct PugiHooks {
  PugiHooks() { pugi::set_memory_management_functions(CountedAlloc, CountedFree); }
} g_pugiHooks;

const CPropertySetPtr &Reply() {
  // Built once on first use and shared by every benchmark, so none of them time or count its
  // construction.
  static CPropertySetPtr reply = qzbench::MakeReply();
  return reply;
}
const std::string &ReplyText() {
  // The text every row reads and sizes against comes from our own writer, so ours and pugixml
  // parse identical input.
  static std::string text = PropertySetToXmlUtf8(Reply(), kRootXml);
  return text;
}
const std::u16string &ReplyText16() {
  // The UTF-16 form is converted from the UTF-8 text, so both reads carry the same content.
  static std::u16string text = qz::Utf8ToUtf16(ReplyText());
  return text;
}

class StringWriter : public pugi::xml_writer {
 public:
  std::string out;
  void write(const void *data, size_t size) override {
    out.append(static_cast<const char *>(data), size);
  }
};

// parse_embed_pcdata keeps element text in the element node instead of a separate child node; the
// Read and Peak anchors use the same options.
constexpr unsigned kPugiOptions = pugi::parse_default | pugi::parse_embed_pcdata;

// ---- writing ----------------------------------------------------------------
template <bool kWide>
void BM_Write(benchmark::State &state) {
  // Parsed once outside the timed pair, so the anchor times only printing.
  pugi::xml_document doc;
  doc.load_string(ReplyText().c_str());
  qzbench::TimePair(
      state,
      [] {
        if (kWide) {
          benchmark::DoNotOptimize(PropertySetToXml(Reply(), kRootXml));
        } else {
          benchmark::DoNotOptimize(PropertySetToXmlUtf8(Reply(), kRootXml));
        }
      },
      [&doc] {
        StringWriter w;
        // The anchor prints the same form our writer produces.
        doc.save(w, "", pugi::format_raw | pugi::format_no_declaration,
                 kWide ? pugi::encoding_utf16_le : pugi::encoding_utf8);
        benchmark::DoNotOptimize(w.out);
      },
      1.5);
  // Bytes are the UTF-8 text size on both rows, so the utf16 row's rate is comparable with the
  // utf8 row's.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ReplyText().size()));
}
BENCHMARK_TEMPLATE(BM_Write, false)
    ->Name("Write/utf8")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Write, true)
    ->Name("Write/utf16")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- reading ----------------------------------------------------------------
enum class ReadForm { kUtf8, kUtf16, kInPlace };

template <ReadForm kForm>
void BM_Read(benchmark::State &state) {
  // Used only by the in-place form, where the last lambda refills it before each parse.
  std::string buffer;
  // Starts above any real time so the first measured free replaces it; holds the fastest free
  // seen.
  double bestFree = 1e30;
  qzbench::TimePair(
      state,
      [&] {
        CPropertySetPtr set;
        switch (kForm) {
          case ReadForm::kUtf8:
            set = XmlToPropertySetUtf8(ReplyText(), kRootXml);
            break;
          case ReadForm::kUtf16:
            set = XmlToPropertySet(ReplyText16(), kRootXml);
            break;
          case ReadForm::kInPlace:
            set = XmlToPropertySetUtf8InPlace(&buffer[0], buffer.size(), kRootXml);
            break;
        }
        // A failed read stops the whole run rather than timing a null result.
        if (!set) std::abort();
        // Thread time around reset() alone separates freeing the set from parsing it.
        const double t0 = qzbench::ThreadSeconds();
        set.reset();
        const double t = qzbench::ThreadSeconds() - t0;
        if (t < bestFree) bestFree = t;
      },
      [&] {
        pugi::xml_document doc;
        if (kForm == ReadForm::kInPlace) {
          benchmark::DoNotOptimize(
              doc.load_buffer_inplace(&buffer[0], buffer.size(), kPugiOptions));
        } else {
          benchmark::DoNotOptimize(
              doc.load_buffer(ReplyText().data(), ReplyText().size(), kPugiOptions));
        }
      },
      2.5,
      [&] {
        if (kForm == ReadForm::kInPlace) buffer = ReplyText();  // both parse a fresh copy in place
      });
  // Seconds converted to milliseconds.
  state.counters["free_ms"] = bestFree * 1e3;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ReplyText().size()));
}
BENCHMARK_TEMPLATE(BM_Read, ReadForm::kUtf8)
    ->Name("Read/utf8")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Read, ReadForm::kUtf16)
    ->Name("Read/utf16")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Read, ReadForm::kInPlace)
    ->Name("Read/utf8_in_place")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- peak memory of one read -----------------------------------------------
template <class Op>
double PeakOf(Op &&op) {
  // Resets the high-water mark to the live total, so the result is the rise during op alone;
  // memory freed before op returns still counts at its highest (base 50 MB, op reaches 90 MB and
  // frees back: 40 MB).
  const size_t base = g_current.load();
  g_peak.store(base);
  op();
  return static_cast<double>(g_peak.load() - base);
}

template <ReadForm kForm>
void BM_Peak(benchmark::State &state) {
  const double text = static_cast<double>(ReplyText().size());
  double peak = 0;
  double anchor = 0;
  for (auto _ : state) {
    // Copied before PeakOf starts, so the input buffer is outside the measured rise.
    std::string buffer = ReplyText();  // the caller's buffer is not the read's
    peak = PeakOf([&] {
      // Destroyed when the lambda returns, still inside op, so the set's bytes count at the peak.
      CPropertySetPtr s;
      switch (kForm) {
        case ReadForm::kUtf8:
          s = XmlToPropertySetUtf8(ReplyText(), kRootXml);
          break;
        case ReadForm::kUtf16:
          s = XmlToPropertySet(ReplyText16(), kRootXml);
          break;
        case ReadForm::kInPlace:
          s = XmlToPropertySetUtf8InPlace(&buffer[0], buffer.size(), kRootXml);
          break;
      }
      benchmark::DoNotOptimize(s);
    });
    // The anchor always parses from the shared text, whatever the form.
    anchor = PeakOf([] {
      pugi::xml_document doc;
      benchmark::DoNotOptimize(
          doc.load_buffer(ReplyText().data(), ReplyText().size(), kPugiOptions));
    });
  }
  state.counters["text_MB"] = text / 1e6;
  state.counters["peak_MB"] = peak / 1e6;
  // Divided by the UTF-8 size for every form, the UTF-16 row included.
  state.counters["peak_x_text"] = peak / text;
  state.counters["anchor_x_text"] = anchor / text;
  state.counters["target"] = 4;
}
// The counters hold the last of the two iterations' values.
BENCHMARK_TEMPLATE(BM_Peak, ReadForm::kUtf8)
    ->Name("Peak/utf8")
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Peak, ReadForm::kUtf16)
    ->Name("Peak/utf16")
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Peak, ReadForm::kInPlace)
    ->Name("Peak/utf8_in_place")
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

void *operator new(size_t n) {
  // A zero-size request is raised to 1 so each call gets its own block; failure throws as the
  // throwing form of new must.
  if (void *p = CountedAlloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void *operator new[](size_t n) {
  if (void *p = CountedAlloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void *operator new(size_t n, const std::nothrow_t &) noexcept { return CountedAlloc(n ? n : 1); }
void *operator new[](size_t n, const std::nothrow_t &) noexcept { return CountedAlloc(n ? n : 1); }
// Every delete form, sized ones included, reads the size from the header rather than trusting the
// argument.
void operator delete(void *p) noexcept { CountedFree(p); }
void operator delete[](void *p) noexcept { CountedFree(p); }
void operator delete(void *p, size_t) noexcept { CountedFree(p); }
void operator delete[](void *p, size_t) noexcept { CountedFree(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { CountedFree(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { CountedFree(p); }

QZ_BENCHMARK_MAIN()
