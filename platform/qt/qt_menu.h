// Menus as plain values, turned into Qt menus.
#pragma once

#include <QMenu>

#include "platform/platform.h"

namespace tavrin {

// Fills `target` (after clearing it and freeing the submenus it made before) with the items of
// `menu`; choosing an item runs its action with the item, then `afterAction`, once the menu has
// closed and no alert is up.
void fillQMenu(QMenu& target, const Menu& menu, const std::function<void()>& afterAction = {});

// Whether two menus show the same (titles, commands, check marks, keys, submenus), so that a
// menu is rebuilt only when what it shows has changed.
bool sameMenu(const Menu& a, const Menu& b);

}  // namespace tavrin
