#include "core/RelativePath.h"

namespace Veridock::Core {

namespace {

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

} // namespace

bool SplitRelativePath(const std::wstring& path, std::vector<std::wstring>& elements, std::string& reason)
{
    if (!path.empty() && IsSeparator(path.front())) {
        reason = "is an absolute or network path";
        return false;
    }
    if (path.size() >= 2 && path[1] == L':') {
        reason = "has a drive prefix";
        return false;
    }
    if (path.find(L':') != std::wstring::npos) {
        reason = "contains \":\"";
        return false;
    }
    std::wstring element;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !IsSeparator(path[i])) {
            element += path[i];
            continue;
        }
        if (element == L"..") {
            reason = "climbs out with \"..\"";
            return false;
        }
        if (!element.empty())
            elements.push_back(element);
        element.clear();
    }
    return true;
}

} // namespace Veridock::Core
