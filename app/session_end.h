#pragma once

#include "components/form.h"

// Answers the desktop session's request to keep the user's work before it ends (logging out,
// shutting down). Where the session lets the program ask the user, the window is asked as if
// it were closing, and a window that stays open cancels the end. Otherwise nothing can be
// asked, and a text that has no file name cannot be saved. A template over the session
// manager, whose Qt class a test cannot make.
template<class SessionManager> void AnswerCommitDataRequest(SessionManager& session, TForm& window)
{
    if (session.allowsInteraction() && !window.CloseQuery()) session.cancel();
}
