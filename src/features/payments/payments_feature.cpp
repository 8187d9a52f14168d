/*
 * Connects payments to the desk through the registry: a route that builds the page, a warm-up for
 * idle time and an opener that shows a payment's detail. The lambdas capture nothing and work from
 * the arguments they are called with.
 */
#include "features/payments/payments_feature.h"

#include "core/navigation/desk_routes.h"
#include "features/payments/presentation/payment_panels.h"
#include "features/payments/presentation/payments_screen.h"

namespace navira {

void registerDeskFeature_features_payments(DeskFeatureRegistry &registry)
{
    registry.addRoute(
        {QString::fromLatin1(desk_paths::kPayments),
         [](const DeskRouteContext &context) -> DeskScreen * {
             // The screen gets its parent here and is bound before it is handed back, so the
             // caller receives it already bound.
             auto *screen = new PaymentsScreen(
                 context.container,
                 context.match.queryParameter(QStringLiteral("q")).value_or(QString()),
                 context.parent);
             screen->bind();
             return screen;
         },
         [](const router::RouteMatch &match) {
             // Reads "q" exactly as the factory does, so a missing and an empty "q" give the same
             // key.
             return deskPageKeyOf(u"payments",
                                  {match.queryParameter(QStringLiteral("q")).value_or(QString())});
         }});
    registry.addIdleWarmUp(
        [](state::ProviderContainer &container) { warmUpPaymentsScreen(container); });
    registry.addRecordOpener(
        {DeskRecordKind::payment,
         [](state::ProviderContainer &container, QWidget *context, const QString &id) {
             // The panel's task runs on by itself until the panel closes.
             openPaymentDetailSlideover(container, context, id);
         }});
}

}  // namespace navira
