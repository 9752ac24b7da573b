#ifndef BUILD_CONFIG_H
#define BUILD_CONFIG_H

// Values fixed when the program is built (CMake cache variables). The shipped
// program reads no option or environment variable for them; test builds link
// their own definitions.

// The update server's files directory: plain http, path "/files/" with its slash.
extern const char *const updateBaseUrl;
// The vendor's public download page, opened on "Visit website".
extern const char *const vendorDownloadPage;
// A transfer that receives nothing for this many milliseconds is aborted.
extern const int transferIdleLimitMs;
// A download nothing on screen shows (listing, changelist, signature) that has
// not finished this many milliseconds after its request is aborted.
extern const int transferRequestLimitMs;
// The base64 lines of the vendor's trusted minisign public keys, separated by
// spaces; a signature by any of them is accepted. Changelists and installers
// are verified against them. Empty: neither is, and installers run unverified.
extern const char *const updatePublicKeys;
// Where the administrator's policy lies (policy/policy_source.h): on Windows
// the key below HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, its key names separated
// by '/'; elsewhere the system file.
extern const char *const policyLocation;

// Whether the program verifies what it is offered (a key is compiled in).
inline bool isSignedBuild()
{
    return *updatePublicKeys != '\0';
}

#endif
