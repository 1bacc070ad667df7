/*
 * Defines the shared record of the running event, zero at startup.
 */
#include "Files/Run/Run_CurrentEvent.h"

int32_t Run_EventType = 0;
int32_t Run_EventNumber = 0;
int32_t Run_EventObject = 0;
int32_t Run_EventAction = 0;
