#pragma once

#include <QString>

namespace navira {

// The Persian label of a staff role as the server names it ("OWNER", "clinic_admin", ...):
// the first of the known role words that the trimmed, upper-cased text contains decides, so a
// compound role name takes the label of its most senior word; anything else is an operator.
QString roleLabelFa(const QString &role);

// Whether a role runs the clinic: a role text holding the word owner or admin, in any letter
// case, with anything around it (the same words that give roleLabelFa "مالک" and "مدیر").
bool isOwnerOrAdminRole(const QString &role);

// The role the desk names the person at it by, everywhere (sidebar, settings): the acting
// person's role, or the workstation connection's when the actor carries none.
QString actingRole(const QString &actorRole, const QString &connectionRole);

}  // namespace navira
