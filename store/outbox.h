#pragma once

// Customers pasted while the server that holds the list could not be
// reached, kept on this PC until it takes them: a small database of their
// own (outbox.db beside the settings), written durably before the paste says
// so, and emptied as the server stores each one. A customer is sent until
// the server has it; the server's duplicate rule (name, address and
// telephone) makes a second sending, after a crash between the server's
// commit and this file's, store nothing.

#include "store/customer_record.h"
#include "store/trouble.h"

#include <QString>

#include <cstddef>

namespace store {

// The outbox's file: outbox.db in the folder of the user's settings file.
QString OutboxPath();

// The troubles of a server that a paste is held for: it could not be
// reached or stopped answering. Every other trouble (a refused value, a
// wrong password) is told as it stands.
bool HoldsForServer(Trouble trouble);

// Keeps customer for the server of connection. False (nothing kept) when the
// outbox cannot be written, or when the customer has a value the server
// will refuse (longer than its column, U+0000), which is then no customer
// to wait. The same customer held twice for one server is kept once.
bool HoldCustomer(const QString &connection, const CustomerRecord &customer);

// Customers waiting for the server the settings name now; 0 when the list
// is in this folder or the outbox cannot be read.
std::size_t HeldCustomers();

// What sending the held customers came to.
struct Delivery {
    std::size_t stored = 0;              // new on the server
    std::size_t alreadyStored = 0;       // the server had them: gone from the outbox all the same
    std::size_t left = 0;                // still waiting
    Trouble stopped = Trouble::Unknown;  // why the rest still waits, when some does
};

// Whether the server of connection takes connections now, asked without
// logging in (so no password is asked for) and given up within a few
// seconds. Safe on any thread, where the window asks it, so that a server
// that is away does not hold the window. False in a build without a server
// engine.
bool ServerAnswers(const QString &connection);

// Sends the customers held for the server the settings name now, oldest
// first, each removed from the outbox once the server has it; stops at the
// first that the server does not take, which waits with the rest. Never
// throws.
Delivery SendHeldCustomers();

}  // namespace store
