/*
 * Runs a piece of work and turns whatever it throws into a message box and a false result.
 */
#include "Vistrel/ErrorReport.h"

#include "Vistrel/Resources.h"
#include "Vistrel/UserPrompts.h"

#include "Util/Exception.h"

#include <exception>

bool ReportErrors(const std::function<void()>& work)
{
    QString text;
    try {
        work();
        return true;
    } catch (const Kelto::Util::Exception& error) {
        text = QString::fromStdString(error.GetText());
    } catch (const std::exception& error) {
        const char* what = error.what();
        text = what && *what ? QString::fromLocal8Bit(what) : Resources::UnknownError;
    } catch (...) {
        text = Resources::UnexpectedError;
    }
    // Shown after the catch blocks, so no handler is active while the box waits; text holds its
    // own copy.
    Prompts().ShowMessage(text);
    return false;
}
