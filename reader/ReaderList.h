// The reader list (control 1001) following the readers the service has:
// entries come and go, the chosen reader stays chosen while it is there.
#pragma once

#include <string>
#include <vector>

class CKovalenView;

// Refills the list with readers (in the service's order) when its entries
// differ from them, whatever the order; keeps the chosen reader selected
// while it is listed. A session without a chosen reader takes the first one
// that comes, as the list's own filling does. An unchanged list is left
// alone.
void FollowReaderList(CKovalenView& view, const std::vector<std::string>& readers);
