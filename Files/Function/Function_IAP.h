// The iap_ built-ins. They belong to the platform-service area, whose
// registration calls InitIAPFunctions at its fixed place; IAP_ReplaceRoutines
// puts the routines into entries that area registered with none.
#pragma once

// Makes the purchase event lock, then registers the fifteen iap_ built-ins in order.
void InitIAPFunctions();
// Gives the already registered iap_ names their routines (ids unchanged).
void IAP_ReplaceRoutines();
