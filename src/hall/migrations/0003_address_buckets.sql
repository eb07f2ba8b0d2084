-- The submissions each address may still make (rate_limit.h), kept here when
-- several hall servers share the database so that an address has one limit
-- whichever server it reaches: its tokens, and when they were last counted
-- (seconds since 1970 by the servers' clocks).
CREATE TABLE address_buckets (
    address TEXT PRIMARY KEY,
    tokens DOUBLE PRECISION NOT NULL,
    filled DOUBLE PRECISION NOT NULL
);
CREATE INDEX address_buckets_filled ON address_buckets (filled);
