// Menus as plain values, turned into Qt menus.
#pragma once

#include <QMenu>

#include "platform/platform.h"

namespace tavrin {

// Fills `target` (after clearing it) with the items of `menu`; choosing an item runs its action
// with the item, then `afterAction`.
void fillQMenu(QMenu& target, const Menu& menu, const std::function<void()>& afterAction = {});

}  // namespace tavrin
