// Read-after-write in every writing mode: an object written in a mode and read
// into a fresh object must equal the original, except that template output
// carries no list data (dropLists says what the original looks like then).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/PropertySetXml.h"
#include "model/Exchange.h"

namespace modeltest {

template <class T>
std::string WriteAllXml(T &object) {
  PropertySets::CPropertySetPtr set = PropertySets::CPropertySet::Create();
  object.Exchange(set, qz::model::ModeWriteAll);
  return PropertySets::PropertySetToXmlUtf8(set, "RootXML");
}

template <class Make, class Fresh, class DropLists>
void ExpectReadAfterWrite(Make make, Fresh fresh, DropLists dropLists) {
  using qz::model::ExchangeMode;
  for (ExchangeMode mode : {qz::model::ModeWriteAll, qz::model::ModeWriteChanged, ExchangeMode(7),
                            qz::model::ModeWriteTemplate}) {
    auto original = make();
    PropertySets::CPropertySetPtr set;
    original->Exchange(set, mode);
    auto copy = fresh();
    copy->Exchange(set, qz::model::ModeRead);
    if (mode == qz::model::ModeWriteTemplate) dropLists(*original);
    EXPECT_EQ(WriteAllXml(*copy), WriteAllXml(*original)) << "mode " << mode;
  }
}

}  // namespace modeltest
