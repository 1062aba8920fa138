/*
 * Gives the registry the service components under their class names, and the addresses of Ad::ad
 * and dontDestroy::DD, so it refers to the live variables.
 */
#include "services/register_types.h"

#include "platform/core/reflection.h"
#include "services/advertising.h"
#include "services/notification_manager.h"
#include "services/share.h"

namespace game {

void registerServicesTypes(cm::TypeRegistry& types) {
    types.add<Ad>("Ad");
    types.add<dontDestroy>("dontDestroy");
    types.add<NotificationManager>("NotificationManager");
    types.add<Share>("Share");
    types.addStatic("Ad.ad", &Ad::ad);
    types.addStatic("dontDestroy.DD", &dontDestroy::DD);
}

}  // namespace game
