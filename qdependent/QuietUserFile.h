#pragma once

#include "core/UserQuestions.h"

#include <string>

namespace Veridock::QDependent {

// What an administrator answers in advance for the CryptoPro form of an unattended run: a UTF-8
// JSON object with "fullName", "company", "email" (strings) and "consent" (true or false).
// The same rules as the form: with consent every field must hold more than blanks; without it the
// run is cancelled and the fields are not looked at.
struct QuietUserFile
{
    enum class Status
    {
        Consented, // user holds the values to post
        Declined,  // consent is false: nothing is posted
        Invalid,   // error says why, for the log and the console
    };

    Status status = Status::Invalid;
    Core::CspUser user;
    std::string error;

    static QuietUserFile Read(const std::string& path);
    static QuietUserFile FromBytes(const std::string& bytes);

    // Larger files are refused unread: the form has three short fields.
    static constexpr long long MaxSize = 64 * 1024;
};

} // namespace Veridock::QDependent
