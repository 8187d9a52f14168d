#pragma once

#include <QString>

#include <optional>

namespace navira {

// The Persian word for a payment method code as the server names it (trimmed, any letter
// case): cash, card terminal, transfer, wallet, online gateway, patient credit; "نامشخص" for
// any other code or none. The desk shows this and never the code.
QString paymentMethodLabelFa(const std::optional<QString> &code);

}  // namespace navira
