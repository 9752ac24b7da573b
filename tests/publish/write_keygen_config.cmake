# Writes the compiled-in values of a test build of the updater whose public key
# is the second line of PUBLIC_KEY_FILE (made at build time by updater-publish).
# Arguments: PUBLIC_KEY_FILE, OUTPUT, BASE_URL, VENDOR_PAGE, POLICY_LOCATION.
file(STRINGS ${PUBLIC_KEY_FILE} lines)
list(GET lines 1 key)
file(WRITE ${OUTPUT}
    "#define UPDATER_BASE_URL \"${BASE_URL}\"\n"
    "#define UPDATER_VENDOR_PAGE \"${VENDOR_PAGE}\"\n"
    "#define UPDATER_IDLE_LIMIT_MS 5000\n"
    "#define UPDATER_REQUEST_LIMIT_MS 15000\n"
    "#define UPDATER_PUBLIC_KEYS \"${key}\"\n"
    "#define UPDATER_POLICY_LOCATION \"${POLICY_LOCATION}\"\n"
    "#include \"app/build_config.cpp\"\n")
