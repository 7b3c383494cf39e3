/*
 * Runs resolve_host_path over pairs of root and name: separators become "/", empty and "." parts
 * vanish, and a refused name gives an empty string.
 */
#include <gtest/gtest.h>

#include "host/engine/host_path.h"

namespace {

TEST(host_path, names_resolve_under_the_root_and_never_outside_it)
{
    struct path_case {
        const char* root;
        const char* name;
        const char* want;  // "" = refused
    };
    // "a\..\b" would stay under the root, yet it is refused because any ".." part is. "...txt" is
    // an ordinary name. Backslashes in the root itself are kept.
    const path_case cases[] = {
        {"/data", "config.ini", "/data/config.ini"},
        {"/data/", "config.ini", "/data/config.ini"},
        {"C:\\game", "sprite\\ui\\button.spr", "C:\\game/sprite/ui/button.spr"},
        {"/data", "a//b/./c.txt", "/data/a/b/c.txt"},
        {"", "x.bin", "x.bin"},
        {"/data", "../secret.txt", ""},
        {"/data", "a/../../b", ""},
        {"/data", "a\\..\\b", ""},
        {"/data", "/etc/passwd", ""},
        {"/data", "\\windows\\win.ini", ""},
        {"/data", "C:\\windows\\win.ini", ""},
        {"/data", "", ""},
        {"/data", ".", ""},
        {"/data", "..", ""},
        {"/data", "...txt", "/data/...txt"},
    };
    for (const path_case& c : cases)
        EXPECT_EQ(resolve_host_path(c.root, c.name), c.want) << c.root << " + " << c.name;
    EXPECT_EQ(resolve_host_path("/data", nullptr), "");
}

}  // namespace
