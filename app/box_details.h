#ifndef BOX_DETAILS_H
#define BOX_DETAILS_H

class QMessageBox;

// The toolkit leaves a message box's details text out of the keyboard's reach
// and unnamed: a user of the keyboard or a screen reader could open the details
// but not read them. Once the box has its detailed text, this lets Tab reach
// that text and names it "Details". A box without details is left as it is.
void reachDetails(QMessageBox &box);

#endif
