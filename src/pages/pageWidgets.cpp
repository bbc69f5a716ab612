#include "pageWidgets.h"

#include "untBSPK.h"
#include "untInsertion.h"
#include "untOK.h"
#include "untOuts.h"
#include "untRelay.h"
#include "untShS.h"
#include "untUsers.h"

#include <array>

namespace kliro {

namespace {

struct PageWidgetEntry
{
    PageId id;
    PageWidget *(*make)(SharedData &data);
};

template <typename Page> PageWidget *make(SharedData &data)
{
    return new Page(data);
}

// One line per page of the catalogue.
constexpr std::array<PageWidgetEntry, PageCount> PageWidgets = {{
    {PageId::Provenance, &make<InsertionPage>},
    {PageId::Outputs, &make<OutsPage>},
    {PageId::Loops, &make<ShSPage>},
    {PageId::Relays, &make<RelayPage>},
    {PageId::Switches, &make<OKPage>},
    {PageId::Communicator, &make<BSPKPage>},
    {PageId::Users, &make<UsersPage>},
}};

} // namespace

PageWidget *MakePageWidget(PageId id, SharedData &data)
{
    for (const PageWidgetEntry &entry : PageWidgets)
        if (entry.id == id)
            return entry.make(data);
    return nullptr;
}

} // namespace kliro
