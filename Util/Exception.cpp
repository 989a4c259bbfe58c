/*
 * Builds the exceptions and the texts they show to the user. Each constructor only stores its
 * values, and GetText() puts the message together when asked, so a handler can use the separate
 * parts or the whole text. Each text ends with a line break.
 */
#include "Util/Exception.h"

#include "Util/Assert.h"

#include <utility>

namespace Kelto::Util {

Exception::~Exception() = default;

// Being defined here lets code use KELTO_CHECK through Assert.h alone, without seeing the
// exception classes.
void ThrowAssertion(const char* expression, const char* file, int line)
{
    throw XAssertion(expression, file, line);
}

XAssertion::XAssertion(const char* expression, const char* file, int line)
    : m_expression(expression)
    , m_file(file)
    , m_line(line)
{
}

std::string XAssertion::GetText() const
{
    return std::string("Assertion failure at ") + m_file + ": " + std::to_string(m_line) + "\n" + m_expression
         + "\n";
}

XFileOpen::XFileOpen(std::string name, std::string reason)
    : m_name(std::move(name))
    , m_reason(std::move(reason))
{
}

std::string XFileOpen::GetText() const
{
    // The reason has its own line even when it is empty, so the text then ends in a blank line.
    return "Couldn't open " + m_name + "\n" + m_reason + "\n";
}

XFileRead::XFileRead(std::string name)
    : m_name(std::move(name))
{
}

std::string XFileRead::GetText() const
{
    return "Couldn't read from " + m_name + "\n";
}

XFileWrite::XFileWrite(std::string name)
    : m_name(std::move(name))
{
}

std::string XFileWrite::GetText() const
{
    return "Couldn't write to " + m_name + "\n";
}

XFileSeek::XFileSeek(std::string name)
    : m_name(std::move(name))
{
}

std::string XFileSeek::GetText() const
{
    return "Couldn't seek in " + m_name + "\n";
}

XFileFormat::XFileFormat(std::string name, std::string message)
    : m_name(std::move(name))
    , m_message(std::move(message))
{
}

std::string XFileFormat::GetText() const
{
    return "A possible error was found in file " + m_name + "\n" + m_message + "\n";
}

} // namespace Kelto::Util
