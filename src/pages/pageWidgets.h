// The table of page widgets: which widget shows which page of the catalogue.
#pragma once

#include "pageCatalog.h"

namespace kliro {

class PageWidget;

// A new widget for page `id` over the shared settings, not yet rendered; none for a page the
// table does not know.
PageWidget *MakePageWidget(PageId id, SharedData &data);

// The name of the page's tab (tshShS, ...: the system's names), by which tests and accessibility
// tools find it.
QString PageTabName(PageId id);

} // namespace kliro
