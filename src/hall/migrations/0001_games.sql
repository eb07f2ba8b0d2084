-- The recordings sent in and the games the hall ranks. A game is kept once,
-- however many recordings of its session hold it; each recording keeps the
-- list of the games it held, in order (its answer when sent again).
-- {id} and {blob} are the two words in which SQLite and PostgreSQL differ.
CREATE TABLE recordings (
    id {id},
    digest TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    submitted TEXT NOT NULL,
    rules BIGINT NOT NULL,
    start_record DOUBLE PRECISION NOT NULL,
    bytes {blob} NOT NULL
);
CREATE TABLE games (
    id {id},
    recording BIGINT NOT NULL REFERENCES recordings (id),
    game_key TEXT NOT NULL UNIQUE,
    score DOUBLE PRECISION NOT NULL,
    level BIGINT NOT NULL,
    skill BIGINT NOT NULL,
    passes BIGINT NOT NULL,
    removed BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX games_by_rank ON games (skill, score DESC, id);
CREATE INDEX games_by_score ON games (score DESC, id);
CREATE TABLE recording_games (
    recording BIGINT NOT NULL REFERENCES recordings (id),
    ordinal BIGINT NOT NULL,
    game BIGINT NOT NULL REFERENCES games (id),
    PRIMARY KEY (recording, ordinal)
);
