// What assistive technology sees of the window, where Qt's own interfaces say
// something else:
// - the window is a frame named by its caption (a plain QWidget is a "filler");
// - controls that are hidden are not among its children;
// - the result list is a list of items named by their paths. Qt presents the
//   one-column table behind it as a table with a header row and a header column,
//   which for 300,000 results is 600,002 children, most of them hidden headers;
// - an editable combo box (the path field) keeps its own name, its accessible
//   name or its label's text, whatever is typed in it: what is typed is its value.
//   Qt on Linux names it by its text, so that once a path is typed the field is
//   announced as that path and its name is lost.
#pragma once

class QWidget;

// Makes Qt use these interfaces from now on; calling it again changes nothing.
void InstallAccessibleInterfaces();

// Tells assistive technology to present the status panels' texts again, as a
// live region of a status bar would when its text changes: called when a scan or
// a removal has ended, so that the outcome is read out even when the last texts
// were already shown while it ran.
void AnnounceStatusText(QWidget& panel);
