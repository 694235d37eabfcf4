// The step every export (except Sett_FreeMem) runs first on its calling thread.
#pragma once

namespace qz::api {

// Once per thread: crash reporting in place, then the XML layer's COM
// initialisation (mode 1). Later calls on the same thread return at once.
void PrepareThread();

}  // namespace qz::api
