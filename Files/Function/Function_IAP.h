// In-app purchases: the store's built-ins. No store is built for this desktop
// yet: the built-ins hold their ids with no routine, which the virtual
// machine reports when they are called.
#pragma once

// Makes the lock "comsiapevents" and registers the in-app purchase built-ins
// in their fixed order.
void InitIAPFunctions();
