-- Names belong to whoever sent them first: the hash of the claim that
-- player was given (the claim itself is never kept), and the name's
-- skeleton, so that no second name can look like a claimed one.
CREATE TABLE claims (
    name TEXT NOT NULL PRIMARY KEY,
    skeleton TEXT NOT NULL UNIQUE,
    token_hash TEXT NOT NULL,
    claimed TEXT NOT NULL
);
