#pragma once

// Received and handed-over mails take the way of a dropped mail: each read
// as a paste is read, the customers stored together. No window.

#include "intake/intake.h"
#include "receive/receiver.h"

#include <span>
#include <vector>

namespace receive {

// Where a mail came from, as the list records it with its order.
enum class Source { Mailbox, HandedOver };

// The key texts the main window starts with, for mails read without it.
recognise::OrderKeys DefaultKeys();

// What became of each mail, in order.
std::vector<Taken> TakeMails(std::span<const mail::Message> mails, const recognise::OrderKeys &keys,
                             const intake::Shop &shop, Source source);

// TakeMails with the given keys and shop, as a Consumer.
Consumer MailConsumer(recognise::OrderKeys keys, intake::Shop shop, Source source);

}  // namespace receive
