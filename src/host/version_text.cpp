/*
 * Joins the caller's name line and one fixed notice into a single string; the notice's leading
 * line break ends the name line.
 */
#include "host/version_text.h"

namespace fenwaro {

std::string versionText(std::string_view nameAndVersion) {
    std::string text(nameAndVersion);
    text += "\n"
            "Copyright (C) 2026 the fenwaro authors\n"
            "License GPLv2+: GNU GPL version 2 or later <https://gnu.org/licenses/gpl.html>\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.";
    return text;
}

}  // namespace fenwaro
