/*
 * Rebuilds the name component by component, so that what is joined to the root has been checked.
 */
#include "host/engine/host_path.h"

std::string resolve_host_path(const std::string& root, const char* name)
{
    if (!name || !*name || name[0] == '/' || name[0] == '\\')
        return {};
    std::string relative;
    std::string component;
    for (const char* p = name;; ++p) {
        const char c = *p;
        // The terminating null ends a component too, so the last one is checked like the others:
        // "a//b/./c" becomes "a/b/c".
        if (c == '/' || c == '\\' || c == '\0') {
            if (component == "..")
                return {};
            if (!component.empty() && component != ".") {
                if (!relative.empty())
                    relative += '/';
                relative += component;
            }
            component.clear();
            if (c == '\0')
                break;
        } else {
            if (c == ':')
                return {};
            component += c;
        }
    }
    // A name such as "./" leaves nothing and would mean the root itself.
    if (relative.empty())
        return {};
    if (root.empty())
        return relative;
    const char last = root.back();
    return (last == '/' || last == '\\') ? root + relative : root + '/' + relative;
}
