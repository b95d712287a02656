#pragma once

// The server cases' floors: the same statements the program sends, through
// libpq directly on a connection held open (as the program holds its own),
// and the same work on what comes back. Failures throw std::runtime_error.

#include "store/customer_record.h"

#include <QString>

#include <memory>
#include <vector>

namespace bench::server {

class Floor {
public:
    explicit Floor(const QString &connection);
    ~Floor();
    Floor(const Floor &) = delete;
    Floor &operator=(const Floor &) = delete;

    // The insert that stores a customer unless one with its name, address
    // and telephone is stored. True when stored.
    bool Paste(const CustomerRecord &c);
    // Every customer's list line, in the Japanese order of the name, equal
    // names by id: the rows in id order, sorted by ICU sort keys here.
    std::vector<QString> List();
    // Runs one statement that returns nothing.
    void Run(const char *sql);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace bench::server
