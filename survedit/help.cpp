#include "survedit/help.h"

namespace tv::survedit {

// Lines stay within 58 columns: the help window shows 59.
const std::string_view kSurvEditHelpText = R"(Help texts of SurvEdit, the questionnaire editor.
A topic starts with "@@", its number and its title.
@@1 Languages
Each language of the BBS keeps its questionnaires in a
directory of its own: the questionnaire directory of the
conference, and for every language but the default one a
subdirectory named like the language.

Choose the language whose questionnaires you want to edit
and press Enter. Esc leaves SurvEdit.
@@2 Question list
The list shows the 100 questions of the questionnaire:
number, prompt, type and the question that follows (End
above 100; the marks for questions that branch).

  Enter  edit the highlighted question
  Ins    insert a blank question here; the questions
         after it move down and are renumbered
  Del    delete the highlighted question
  F2     save the questionnaire (when it has changed)
  F3     load a questionnaire of a conference
  F4     start a new, empty questionnaire
  F5     test the questionnaire as a caller meets it
  F9     print it to a printer or a file
  Esc    leave the list (asked when changes are unsaved)

F2 Save is lit while there are unsaved changes.
@@3 Question editor
Prompt      the text shown to the caller: F5 inserts a
            colour code, F6 an @-code; the preview above
            the window shows the result
Type        what the question asks for: Ctrl+Up and
            Ctrl+Down step through the types, F2 lists
            them
Min, Max    the length of a text or the range of a number
User field  the caller's field that takes the answer
Branch      the question that follows (F2 picks it); for
            Choice and Yes/No Branch questions F2 edits
            the answers and where each leads
Transfer    a questionnaire run after this question
Change      a field of the caller's record that is set to
            a fixed value, and that value

F10 keeps the changes, Esc leaves without them.
@@4 Edit Branches
Each row is one answer of a Choice question: the text the
caller sees and the question that follows it. Rows without
a text are not offered. F2 picks the question from the
list; F5 and F6 insert colour codes and @-codes.

F10 keeps the rows; Esc asks before it drops changes.
@@5 Edit Yes/No Branch
The texts shown for the answers Y and N and the question
that follows each. F2 picks the question from the list.
F10 keeps them, Esc leaves without them.
@@6 Pick Branch
Choose the question that follows. The question being
edited is not in the list. Esc keeps the old one.
@@7 Question Type
Choose what the question asks for. A user field that
does not suit the new type is cleared.
@@8 User Field
The caller's fields that can take the answer of a question
of this type. Choosing one sets the maximum length of the
answer to the field's width.
@@9 Change Field
A field of the caller's record that is set to a fixed
value. Choosing another field clears the value.
@@10 Values
Choose the value the change field is set to. Esc keeps
the old value.
@@11 Select Questionnaire Conference
Questionnaires lie in the questionnaire directory of a
conference. Choose the conference whose questionnaire
you want to load or save.
@@12 Questionnaire files
A questionnaire is named QUES and a number from 1 to 9999,
QUESNEW (new users), QUESCLOS (closed board) or QUESDATE
(date based); its extension is always DAT.
@@13 Test Questionnaire
The questionnaire runs as a caller would meet it, from
question 1; the answers are not kept. Esc ends the run,
and so does a question that transfers to another
questionnaire. The lower part of the window shows the
settings of the question being asked.
@@14 Print Questionnaire
Type a printer (PRN, LPT1 to LPT3) or a file name, or
press F2 to choose a file; F10 prints. A file of that
name is replaced.
@@15 Security
Choose the security profile the caller is given.
@@16 Packer
Choose the caller's default packer: a packer of the BBS,
ASK (asked each time) or ALL.
)";

}  // namespace tv::survedit
