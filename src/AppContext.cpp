/*
 * Hands out the one process-wide AppContext, built on the first call.
 */
#include "AppContext.h"

AppContext& GetAppContext()
{
    static AppContext context;
    return context;
}
