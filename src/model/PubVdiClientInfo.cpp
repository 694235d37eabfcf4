// What a VDI client receives to open a desktop or an application in one.
#include "model/PubClientParts.h"
#include "model/PubObjects.h"
#include "model/Servers.h"

namespace qz::model {

bool CPubVDI::WriteVDIClientInfo(const CRDPServer *server, CPropertySetPtr &set, uint32_t width,
                                 uint32_t height, bool persistent,
                                 const std::u16string &upRenamePattern,
                                 const std::u16string &wiaRenamePattern,
                                 const std::u16string &twainRenamePattern) {
  CPropertySetPtr rdp = PropertySets::CPropertySet::Create();
  if (server) WritePrintingSummary(server->m_rdp, rdp, server->m_name);
  rdp->SetWString("UPRenamePattern", upRenamePattern);
  rdp->SetWString("WIARenamePattern", wiaRenamePattern);
  rdp->SetWString("TWAINRenamePattern", twainRenamePattern);
  // Nothing has been put into set yet, so an encoding failure returns false and leaves set as it
  // was.
  std::optional<std::u16string> rdpText = EncodeSetForClient(rdp, "RDP");
  if (!rdpText) return false;

  CDesktopSize size = m_deskSize;
  // A size of the caller's counts only when neither side is 0 as 16 bits.
  const uint32_t width16 = width & 0xFFFF;
  const uint32_t height16 = height & 0xFFFF;
  if (width16 && height16) size = CDesktopSize{0, height16, width16};

  CPropertySetPtr gen = PropertySets::CPropertySet::Create();
  WriteLaunchIcon(gen, *this);
  gen->SetUInt32("ID", static_cast<uint32_t>(m_id));
  gen->SetWString("Name", m_name);
  gen->SetUInt32("DesktopType", persistent ? 3 : 1);

  WriteDeskSize(set, size);
  set->SetPropertySet("Gen", gen);
  set->SetWString("RDP", *rdpText);
  return true;
}

bool CPubVDIApp::WriteVDIClientInfo(const CRDPServer *server, CPropertySetPtr &set, uint32_t width,
                                    uint32_t height, bool persistent,
                                    const std::u16string &upRenamePattern,
                                    const std::u16string &wiaRenamePattern,
                                    const std::u16string &twainRenamePattern) {
  // Unlike the desktop, the application needs a server and returns false without one.
  if (!server) return false;
  // The current site's block supplies the app settings, which are written in ModeWriteAll into a
  // set that already holds the ID.
  auto *block = static_cast<CPPSS_VDI_DesktopApp *>(GetSiteBlock(CurrentSiteID.load(), true));
  CPropertySetPtr app = PropertySets::CPropertySet::Create();
  app->SetUInt32("ID", static_cast<uint32_t>(m_id));
  block->m_app.Exchange(app, ModeWriteAll);
  std::optional<std::u16string> appText = EncodeSetForClient(app, "DeskApp");
  if (!appText) return false;
  // DeskApp is encoded before the base writes anything, so both early returns leave set without a
  // DeskApp entry; because of the check above, server is never null here.
  if (!CPubVDI::WriteVDIClientInfo(server, set, width, height, persistent, upRenamePattern,
                                   wiaRenamePattern, twainRenamePattern))
    return false;
  set->SetWString("DeskApp", *appText);
  return true;
}

}  // namespace qz::model
