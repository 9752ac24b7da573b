/*
 * Defines the build-time settings declared in the header from preprocessor macros, so changing any
 * of them means rebuilding the program.
 */
#include "app/build_config.h"

const char *const updateBaseUrl = UPDATER_BASE_URL;
const char *const vendorDownloadPage = UPDATER_VENDOR_PAGE;
const int transferIdleLimitMs = UPDATER_IDLE_LIMIT_MS;
const int transferRequestLimitMs = UPDATER_REQUEST_LIMIT_MS;
const char *const updatePublicKeys = UPDATER_PUBLIC_KEYS;
const char *const policyLocation = UPDATER_POLICY_LOCATION;
