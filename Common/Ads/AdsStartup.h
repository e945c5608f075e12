// The boot scene's start-up of the outside services, in this order: outside debug mode the
// attribution service connects with its API key and the social service starts and then reports
// the app's activation; the advertising wrapper starts; "Boot" goes straight to the analytics
// service; the analytics wrapper starts and sends "Boot" again once it is ready.
#pragma once

namespace Mirth {

void StartAdvertisingAndAnalytics();

}  // namespace Mirth
