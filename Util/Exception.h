#pragma once

#include <string>

namespace Kelto::Util {

// Root of the library's exceptions. GetText() is the complete text the user reads.
class Exception
{
public:
    virtual ~Exception();
    virtual std::string GetText() const = 0;
};

// Failures of files and data.
class RuntimeError : public Exception
{
};

// Program errors: violated preconditions.
class LogicError : public Exception
{
};

// A violated precondition. The expression and the file are literals that live for
// the whole run, so they are kept by reference.
class XAssertion : public LogicError
{
public:
    XAssertion(const char* expression, const char* file, int line);
    std::string GetText() const override;

    const char* GetExpression() const { return m_expression; }
    const char* GetFile() const { return m_file; }
    int GetLine() const { return m_line; }

private:
    const char* m_expression;
    const char* m_file;
    int m_line;
};

class XFileOpen : public RuntimeError
{
public:
    XFileOpen(std::string name, std::string reason);
    std::string GetText() const override;

    const std::string& GetName() const { return m_name; }
    const std::string& GetReason() const { return m_reason; }

private:
    std::string m_name;
    std::string m_reason;
};

class XFileRead : public RuntimeError
{
public:
    explicit XFileRead(std::string name);
    std::string GetText() const override;
    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
};

class XFileWrite : public RuntimeError
{
public:
    explicit XFileWrite(std::string name);
    std::string GetText() const override;
    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
};

class XFileSeek : public RuntimeError
{
public:
    explicit XFileSeek(std::string name);
    std::string GetText() const override;
    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
};

// File contents that break a format rule. The message begins with the format's name.
class XFileFormat : public RuntimeError
{
public:
    XFileFormat(std::string name, std::string message);
    std::string GetText() const override;

    const std::string& GetName() const { return m_name; }
    const std::string& GetMessage() const { return m_message; }

private:
    std::string m_name;
    std::string m_message;
};

} // namespace Kelto::Util
