#pragma once

#include <QString>

namespace navira {

// The Persian label of a staff role as the server names it ("OWNER", "clinic_admin", ...):
// the first of the known role words that the trimmed, upper-cased text contains decides, so a
// compound role name takes the label of its most senior word; anything else is an operator.
QString roleLabelFa(const QString &role);

}  // namespace navira
