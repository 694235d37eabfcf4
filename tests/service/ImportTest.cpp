// An import while other sessions work: it prepares its content in steps
// between their writes, then replaces the store's content in one
// transaction. Other sessions log on and read while it runs, at either
// stage, and see none of it before it is complete; a stop of the service
// during it rolls it back and tells the importer so. The import is held at
// the stage under test, so "while it runs" needs no clock.
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "ServerFixture.h"
#include "ServiceLogCapture.h"
#include "store/StoreXml.h"

namespace qzsettd_test {
namespace {

constexpr uint32_t kImported = 3000;

// Holds the import the first time it reaches a stage, until opened.
class StageGate {
 public:
  explicit StageGate(qzsettd::ImportStage stage) : m_stage(stage) {}
  void Pass(qzsettd::ImportStage stage) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (stage != m_stage || m_reached) return;
    m_reached = true;
    m_changed.notify_all();
    m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_open; });
  }
  bool WaitReached() {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_reached; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }

 private:
  const qzsettd::ImportStage m_stage;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_reached = false;
  bool m_open = false;
};

class ImportTest : public ServerTest, public ::testing::WithParamInterface<qzsettd::ImportStage> {
 protected:
  void Configure(qzsettd::ServerOptions &options) override {
    options.processor.importStepObjects = 500;
    options.processor.onImportStage = [this](qzsettd::ImportStage stage) { m_gate.Pass(stage); };
    options.stopGrace =
        std::chrono::seconds(20);  // an upper bound: the test opens the gate at once
  }
  void SetUp() override {
    ServerTest::SetUp();
    qzsettd::StoreContent content;
    for (uint32_t i = 1; i <= kImported; ++i) {
      qzsettd::ObjectRecord r;
      r.table = 5;
      r.id = 1000 + i;
      r.siteId = 1;
      r.name = "imported" + std::to_string(i);
      r.data = "<RootXML/>";
      content.objects.push_back(r);
    }
    std::string xml;
    ASSERT_TRUE(qzsettd::ContentToXml(content, xml));
    std::ofstream(m_server.ExportsDir() + "/farm.xml") << xml;

    m_alice = LogOn("alice", "alice-pw");
    CPropertySetPtr created = m_alice->Request(
        3, Req().U("Table", 5).U("SiteID", 1).T("Name", "before").T("Data", "<RootXML/>"));
    ASSERT_EQ(ErrCode(created), 0u);
    m_before = U32(created, "NewObjID");
  }
  // Alice's import, on a thread of its own; its reply lands in m_imported.
  void StartImport() {
    m_importer = std::thread(
        [this] { m_imported = m_alice->Request(60, Req().T("Path", "farm.xml"), 120000); });
    ASSERT_TRUE(m_gate.WaitReached());
  }
  void TearDown() override {
    m_gate.Open();
    if (m_importer.joinable()) m_importer.join();
    ServerTest::TearDown();
  }

  StageGate m_gate{GetParam()};
  std::unique_ptr<ServiceClient> m_alice;
  uint32_t m_before = 0;
  std::thread m_importer;
  CPropertySetPtr m_imported;
};

TEST_P(ImportTest, OtherSessionsLogOnAndReadWhileItRunsAndSeeAllOfItOrNothing) {
  StartImport();
  // The import is under way and held: everything below happens during it.
  auto bob = LogOn("bob", "bob-pw");
  CPropertySetPtr got = bob->Request(9, Req().U("Table", 5).U("ID", m_before));
  EXPECT_EQ(ErrCode(got), 0u);
  EXPECT_EQ(Text(got, "Name"), "before");
  EXPECT_EQ(IdList(bob->Request(15, Req().U("Table", 5).U("SiteID", 0))),
            std::vector<uint32_t>{m_before})
      << "what the import prepared or replaced so far stays out of sight";
  if (GetParam() == qzsettd::ImportStage::kPrepared) {
    EXPECT_EQ(ErrCode(bob->Request(
                  3, Req().U("Table", 6).T("Name", "meanwhile").T("Data", "<RootXML/>"))),
              0u)
        << "writes go on between the import's steps";
  }

  m_gate.Open();
  m_importer.join();
  ASSERT_TRUE(m_imported);
  ASSERT_EQ(ErrCode(m_imported), 0u) << ErrMsg(m_imported);
  const std::vector<uint32_t> after = IdList(bob->Request(15, Req().U("Table", 5).U("SiteID", 0)));
  ASSERT_EQ(after.size(), size_t(kImported));
  EXPECT_EQ(after.front(), 1001u);
  EXPECT_EQ(Text(bob->Request(9, Req().U("Table", 5).U("ID", 1000 + kImported)), "Name"),
            "imported" + std::to_string(kImported));
  // New ids come above the imported ones.
  EXPECT_GT(U32(bob->Request(3, Req().U("Table", 5).T("Name", "new").T("Data", "<RootXML/>")),
                "NewObjID"),
            1000 + kImported);
}

TEST_P(ImportTest, AStopDuringItRollsItBackAndTellsTheImporter) {
  ServiceLogCapture log(qzsettd::kSvcInfo);
  auto bob = LogOn("bob", "bob-pw");
  StartImport();
  std::thread stopper([this] { m_server.Stop(); });
  // Once a session is told that the service stops, the import is stopping too.
  EXPECT_TRUE(Eventually(
      [&] { return ErrCode(bob->Request(9, Req().U("Table", 5).U("ID", m_before))) == 17; }));
  m_gate.Open();
  m_importer.join();
  stopper.join();

  ASSERT_TRUE(m_imported) << "the importer hears of the stop before the connection closes";
  EXPECT_EQ(ErrCode(m_imported), 17u);
  EXPECT_NE(ErrMsg(m_imported).find("nothing was changed"), std::string::npos)
      << ErrMsg(m_imported);
  EXPECT_NE(log.Find({"Import from", "farm.xml", "nothing was changed", "stopping"}), "");

  StartServer();
  auto carol = LogOn("bob", "bob-pw");
  EXPECT_EQ(IdList(carol->Request(15, Req().U("Table", 5).U("SiteID", 0))),
            std::vector<uint32_t>{m_before});
}

INSTANTIATE_TEST_SUITE_P(AtEachStage, ImportTest,
                         ::testing::Values(qzsettd::ImportStage::kPrepared,
                                           qzsettd::ImportStage::kSwitching),
                         [](const auto &info) {
                           return info.param == qzsettd::ImportStage::kPrepared ? "BetweenSteps"
                                                                                : "InTheSwitch";
                         });

}  // namespace
}  // namespace qzsettd_test
