/*
 * The POSIX recursive lock of src/platform/RecursiveLock.h and
 * PosixPlatform.cpp: a futex word (0 free, 1 held, 2 held with a thread that
 * may sleep on it), the holder's tag, its count of entries, and the count of
 * threads in the contended half that TryEnterUncontended, and through it the
 * ring's teardown, looks at.
 *
 * scripts/check-protocol runs each "check" line below, clean, and each FAULT_
 * switch in the runs named beside it, where it must be caught. A switch puts
 * a known fault back:
 * check safety:
 * check liveness: -DLIVENESS
 *  FAULT_WAKE_UNCOUNTED (safety)
 *      a leave that finds a sleeper's mark releases the word and wakes a
 *      sleeper without counting itself first: teardown may free the lock
 *      before the wake-up has been made
 *  FAULT_SPIN_UNCOUNTED (safety)
 *      a thread counts itself only around its futex wait, not while it spins
 *      or marks the word
 *  FAULT_NO_RECHECK (safety)
 *      TryEnterUncontended does not look at the count again once it has
 *      taken the word
 *  FAULT_ENTER_WITH_ONE (safety liveness)
 *      a thread that enters from the sleeping half sets the word to 1, so
 *      that the mark of the other sleepers is lost
 *  FAULT_WAKE_BEFORE_RELEASE (safety liveness)
 *      a leave that finds a sleeper's mark wakes a sleeper before it
 *      releases the word
 *  FAULT_LEAVE_EVERY_ENTRY (safety)
 *      every leave releases the word, not only the holder's last
 *  FAULT_TAG_AFTER_RELEASE (safety)
 *      the holder clears its tag after releasing the word instead of before
 *
 * Threads
 *   Worker(0..NW-1)  ROUNDS calls each; a call enters the lock DEPTH times
 *                    (the operation, then LogInfo from inside it) and leaves
 *                    it as often
 *   Prober           TryEnterUncontended once, at any moment, as the ring's
 *                    teardown does (RingState::InUse), then Leave
 * The futex: a wait sleeps only while the word holds the value it was given,
 * in the same step as it reads it; a wake releases one sleeper, any one; a
 * sleeper may also wake for nothing (SPURIOUS times in all). A thread spins
 * SPINS times before it sleeps (1000 in the code: any number of failed tries
 * looks the same to the others).
 *
 * Checked:
 *   - exclusion: one thread at a time between its first entry and its last
 *     leave, however many entries it makes;
 *   - the tag: a thread finds its own tag only while it holds the lock;
 *   - teardown: when TryEnterUncontended succeeds no other thread holds the
 *     word, waits for it, or has still to touch the lock as part of a leave
 *     (a wake-up to make, a count to undo): the ring frees the lock then.
 *     A thread that has not touched the lock yet is not seen, and need not be
 *     (Platform.h: "one that is just arriving can go unseen");
 *   - safety: no deadlock (invalid end states: a thread asleep on the word
 *     for good, or spinning on itself);
 *   - liveness (LIVENESS, weak fairness): every call of every worker returns.
 */

#ifndef NW
#define NW 3
#endif
#ifndef ROUNDS
#define ROUNDS 1
#endif
#define DEPTH 2
#define SPINS 1
#define SPURIOUS 1

#define PROBER NW
#define NONE 255

/* The lock. */
byte word;               /* RecursiveLock::word: 0, 1 or 2 */
byte holder = NONE;      /* RecursiveLock::holder: a thread's tag, or null */
byte entries;            /* RecursiveLock::entries */
byte waiting;            /* RecursiveLock::waiting */

/* The futex. */
bool asleep[NW + 1];
byte spuriousLeft = SPURIOUS;

/* What the checks look at. */
byte inside;             /* threads between their first entry and their last leave */
bool touching[NW + 1];   /* holds the word, is counted, or has still to touch the lock in a leave */
bool probed;             /* TryEnterUncontended succeeded */
bool returned[NW];

/* The futex calls: each reads or wakes in one step with the kernel. */
inline futex_wait(t, value) {
    atomic {
        if
        :: word == value -> asleep[t] = true
        :: else          /* EAGAIN: the word changed */
        fi
    };
    if
    :: !asleep[t]
    :: atomic { asleep[t] && spuriousLeft > 0 -> spuriousLeft--; asleep[t] = false }
    fi
}

inline futex_wake_one() {
    atomic {
        if
        :: asleep[0] -> asleep[0] = false
        :: asleep[1] -> asleep[1] = false
        :: asleep[2] -> asleep[2] = false
        :: else          /* nobody sleeps: a wake for nothing */
        fi
    }
}

/* EnterContended(lock): returns with the word taken. */
inline enter_contended(t) {
#ifndef FAULT_SPIN_UNCOUNTED
    /* lock->waiting.fetch_add(1) */
    d_step { waiting++; touching[t] = true };
#else
    touching[t] = true;
#endif
    /* for (spin ...) entered = word == LockFree && word.compare_exchange_strong(0, 1) */
    spin = 0;
    do
    :: spin < SPINS && !got ->
        atomic {
            if
            :: word == 0 -> word = 1; got = true
            :: else
            fi
        };
        spin++
    :: else -> break
    od;
    if
    :: !got ->
        /* while (lock->word.exchange(LockHeldSleeper) != LockFree) FutexWait(word, 2) */
        do
        :: atomic {
#ifdef FAULT_ENTER_WITH_ONE
               if
               :: word == 0 -> word = 1; got = true
               :: else -> word = 2
               fi
#else
               old = word;
               word = 2;
               got = (old == 0)
#endif
           };
           if
           :: got -> break
           :: else ->
#ifdef FAULT_SPIN_UNCOUNTED
               waiting++;
#endif
               futex_wait(t, 2)
#ifdef FAULT_SPIN_UNCOUNTED
               ; waiting--
#endif
           fi
        od
    :: else
    fi;
#ifndef FAULT_SPIN_UNCOUNTED
    /* lock->waiting.fetch_sub(1): entered, the word is not free */
    waiting--
#else
    skip
#endif
}

/* EnterInline(lock) */
inline enter(t) {
    if
    /* if (lock->holder.load(relaxed) == self) { ++lock->entries; return; } */
    :: atomic { holder == t -> assert(touching[t]); entries++ }
    :: atomic { holder != t ->
        /* word.compare_exchange_strong(LockFree, LockHeld, acquire) */
        if
        :: word == 0 -> word = 1; got = true; touching[t] = true
        :: else -> got = false
        fi }
        if
        :: !got -> enter_contended(t)
        :: else
        fi;
        /* lock->holder.store(self); lock->entries = 1 */
        d_step {
            assert(word != 0);
            holder = t;
            entries = 1;
            inside++;
            assert(inside == 1)
        }
    fi
}

/* LeaveContended(lock): the word holds a sleeper's mark. */
inline leave_contended(t) {
#ifdef FAULT_WAKE_BEFORE_RELEASE
    futex_wake_one();
    word = 0;
    touching[t] = false
#else
#ifndef FAULT_WAKE_UNCOUNTED
    /* lock->waiting.fetch_add(1) */
    waiting++;
#endif
    /* lock->word.exchange(LockFree) */
    word = 0;
    /* FutexWakeOne(lock->word) */
#ifdef FAULT_WAKE_UNCOUNTED
    atomic { futex_wake_one(); touching[t] = false }
#else
    futex_wake_one();
    /* lock->waiting.fetch_sub(1): the lock's last touch */
    d_step { waiting--; touching[t] = false }
#endif
#endif
}

/* LeaveInline(lock) */
inline leave(t) {
    /* if (--lock->entries != 0) return; */
    d_step { assert(holder == t && entries > 0); entries-- };
    if
    :: entries != 0
#ifdef FAULT_LEAVE_EVERY_ENTRY
        ; word = 0
#endif
    :: else ->
        d_step { inside-- };
#ifndef FAULT_TAG_AFTER_RELEASE
        /* lock->holder.store(nullptr) */
        holder = NONE;
#endif
        /* word.compare_exchange_strong(LockHeld, LockFree, release) */
        atomic {
            if
            :: word == 1 -> word = 0; fast = true
#ifndef FAULT_TAG_AFTER_RELEASE
                ; touching[t] = false
#endif
            :: word == 2 -> fast = false
#ifdef FAULT_LEAVE_EVERY_ENTRY
            :: word == 0 -> fast = true; touching[t] = false
#else
            :: word == 0 -> assert(false)   /* released under its holder */
#endif
            fi
        };
        if
        :: !fast -> leave_contended(t)
        :: else
        fi
#ifdef FAULT_TAG_AFTER_RELEASE
        ; d_step { holder = NONE; touching[t] = false }
#endif
    fi
}

proctype Worker(byte t) {
    byte round, depth, spin, old;
    bool got, fast;
    do
    :: round < ROUNDS ->
        depth = 0;
        do
        :: depth < DEPTH -> got = false; enter(t); depth++
        :: else -> break
        od;
        do
        :: depth > 0 -> leave(t); depth--
        :: else -> break
        od;
        round++
    :: else -> break
    od;
    returned[t] = true
}

/* TryEnterUncontended succeeded: teardown may free the lock once it has left
 * it, so no other thread may still be about to touch it. */
inline teardown_may_free() {
    i = 0;
    do
    :: i < NW -> assert(!touching[i]); i++
    :: else -> break
    od;
    probed = true
}

/* TryEnterUncontended(lock), then Leave(lock), as RingState::InUse. */
proctype Prober() {
    byte t = PROBER, i, spin, old;
    bool got, fast;
    if
    /* if (lock->waiting.load() != 0) return false; */
    :: waiting != 0
    :: else ->
        /* word.compare_exchange_strong(LockFree, LockHeld); holder = self; entries = 1 */
        atomic {
            if
            :: word == 0 ->
                word = 1;
                got = true;
                touching[t] = true;
                holder = t;
                entries = 1;
                inside++;
                assert(inside == 1)
#ifdef FAULT_NO_RECHECK
                ; teardown_may_free()
#endif
            :: else -> got = false
            fi
        };
        if
        :: got ->
#ifndef FAULT_NO_RECHECK
            /* if (lock->waiting.load() != 0) { LeaveInline(lock); return false; } */
            if
            :: waiting != 0
            :: atomic { waiting == 0 -> teardown_may_free() }
            fi;
#endif
            leave(t)
        :: else
        fi
    fi
}

#ifdef LIVENESS
/* When nothing else can move, the run goes on here for ever, so that a run
 * that ends with a thread still asleep is an infinite one the property
 * judges. */
active proctype Idle() { do :: timeout od }

ltl calls_return { <> (returned[0] && returned[1] && returned[2]) }
#endif

init {
    atomic {
        run Worker(0);
        run Worker(1);
        run Worker(2);
        run Prober()
    }
}
