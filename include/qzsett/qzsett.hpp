// The C++ interface of the qzsett settings client, all of it. Link with
// libqzsettcpp (CMake: find_package(qzsettcpp), target qzsett::qzsettcpp;
// pkg-config: qzsettcpp). C++17.
#pragma once

#include "qzsett/Batch.h"
#include "qzsett/Catalogue.h"
#include "qzsett/Defaults.h"
#include "qzsett/Options.h"
#include "qzsett/PropertySet.h"
#include "qzsett/Records.h"
#include "qzsett/Session.h"
#include "qzsett/Status.h"
#include "qzsett/Tables.h"
