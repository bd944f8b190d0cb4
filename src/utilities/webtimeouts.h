#pragma once

// How long the web helpers wait. Production code only reads these; tests may
// shorten them through setForTesting().
class WebTimeouts
{
public:
    // A background web request (Utilities::sendHttpReqult) is abandoned after
    // this long: 30000 ms.
    static int requestMs();
    // A web site's icon (Utilities::getWebUrlIcon) is awaited this long: 3000 ms.
    static int siteIconMs();

    // Test hook; a value of 0 or less restores that default.
    static void setForTesting(int requestMs, int siteIconMs);
};
