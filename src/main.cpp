// The application's entry point, which the engine runs once its event loop starts.
#include "app/desk_startup.h"
#include "engine/application_entry.h"

void navira::applicationMain(engine::ApplicationContext &context)
{
    app::startDesk(context);
}
