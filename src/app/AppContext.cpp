#include "ui/app/AppContext.h"

AppContext& GetAppContext()
{
    static AppContext context;
    return context;
}
