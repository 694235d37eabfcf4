// Client views and launch infos: what a client is told about a published
// object for the current site.
#include "platform/TextConv.h"
#include "model/PubClientParts.h"
#include "model/PubDefaults.h"
#include "model/PubObjects.h"
#include "support/Log.h"

namespace qz::model {

// Nothing is looked up or created here: a site without a block, or with a disabled block, gets no
// view, and set is not created.
bool CPubObject::WriteClientView(CPropertySetPtr &set, const CPubDefaultsSettings *defaults) {
  (void)defaults;
  // GetSiteBlock is virtual, so for applications this lookup may copy another site's default
  // attributes into the block.
  const CPPSS_Base *block = GetSiteBlock(CurrentSiteID.load(), false);
  if (!block || !block->m_enabled) return false;
  PropertySets::EnsureSet(set);
  set->SetUInt32("ID", static_cast<uint32_t>(m_id));
  set->SetWString("Name", m_name);
  set->SetUInt32("Type", GetKind());
  set->SetWString("Description", m_description);
  return true;
}

bool CPubObjWithDesktopInfo::WriteClientView(CPropertySetPtr &set,
                                             const CPubDefaultsSettings *defaults) {
  // The cast below relies on this: the base has already found a block for the current site.
  if (!CPubObject::WriteClientView(set, defaults)) return false;
  const auto *block =
      static_cast<const CPPSS_Shortcuts *>(GetSiteBlock(CurrentSiteID.load(), false));
  // Without farm defaults to inherit from, the block's own values stand.
  const CPubShortcutsObject &shortcuts =
      block->m_shortcuts.inheritShortcuts && defaults ? defaults->m_shortcuts : block->m_shortcuts;
  // The shortcut values come from the chosen source, which is either the farm defaults or the
  // block itself.
  set->SetUInt32("DesktopShrt", shortcuts.desktopShrt);
  set->SetUInt32("StartUpShrt", shortcuts.startUpShrt);
  set->SetUInt32("StartShrt", shortcuts.startShrt);
  set->SetWString("StartPath", shortcuts.startPath);
  // Desktops add "DeskSize" here; applications return at once because forClientView is set.
  WriteLaunchInfo(set, true, nullptr);
  return true;
}

bool CPubApplication::WriteClientView(CPropertySetPtr &set, const CPubDefaultsSettings *defaults) {
  if (!CPubObjWithDesktopInfo::WriteClientView(set, defaults)) return false;
  // The block exists already, because the base view succeeded, so create makes nothing new.
  auto *block = static_cast<CPPSS_TS_App *>(GetSiteBlock(CurrentSiteID.load(), true));
  if (block->m_enableExt) {
    // The extensions go into the top-level view set, next to "ID" and "Name", not into a nested
    // set.
    block->m_ext.Exchange(set, ModeWriteChanged, true);
    QZ_TRACE("%s: has %d associated extensions\n", Utf16ToUtf8(m_name).c_str(),
             static_cast<int>(block->m_ext.GetSize()));
  }
  return true;
}

// Here, with forClientView false, the launch info is built: the extensions and a nested "Gen" set.
void CPubApplication::WriteLaunchInfo(CPropertySetPtr &set, bool forClientView,
                                      const CPubDefaultsSettings *defaults) {
  if (forClientView) return;
  auto *block = static_cast<CPPSS_TS_App *>(GetSiteBlock(CurrentSiteID.load(), false));
  if (!block) return;
  if (block->m_enableExt) block->m_ext.Exchange(set, ModeWriteChanged, true);
  CPropertySetPtr gen = PropertySets::CPropertySet::Create();
  gen->SetUInt32("ID", static_cast<uint32_t>(m_id));
  gen->SetWString("Name", m_name);
  WriteLaunchIcon(gen, *this);
  // With defaults, each part follows its own inherit flag, and all six values are written
  // explicitly.
  if (defaults) {
    const CPubLicensingObject &licensing =
        block->m_licensing.inheritLicening ? defaults->m_licensing : block->m_licensing;
    const CPubDisplayObject &display =
        block->m_display.inheritDisplay ? defaults->m_display : block->m_display;
    gen->SetUInt32("NoShare", licensing.noShare);
    gen->SetUInt32("Depth", display.depth);
    gen->SetUInt32("Height", display.height);
    gen->SetUInt32("Width", display.width);
    gen->SetUInt32("WaitForPrinters", display.waitForPrinters);
    gen->SetUInt32("WaitForPrintersTimeout", display.waitForPrintersTimeout);
  } else {
    gen->SetUInt32("NoShare", block->m_licensing.noShare);
    // Without defaults, the display block's own exchange decides which display keys go into "Gen".
    block->m_display.Exchange(gen, ModeWriteChanged);
  }
  // set may still be empty if extensions were off; it must exist before "Gen" is nested into it.
  PropertySets::EnsureSet(set);
  set->SetPropertySet("Gen", gen);
}

void CPCDesktop::WriteLaunchInfo(CPropertySetPtr &set, bool forClientView,
                                 const CPubDefaultsSettings *defaults) {
  (void)defaults;
  if (!forClientView) return;
  const auto *block =
      static_cast<const CPPSS_PC_Desktop *>(GetSiteBlock(CurrentSiteID.load(), true));
  // The block is created if it is missing, so a PC desktop always answers with a size.
  WriteDeskSize(set, block->m_deskSize);
}

void CPubVDI::WriteLaunchInfo(CPropertySetPtr &set, bool forClientView,
                              const CPubDefaultsSettings *defaults) {
  (void)defaults;
  // The per-site blocks are not consulted; the object's own size is used for every site.
  if (forClientView) WriteDeskSize(set, m_deskSize);
}

}  // namespace qz::model
