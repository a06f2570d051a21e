// What several groups share: numbered blocks and a logger that records.
using System;
using System.Collections.Generic;
using System.Linq;
using BexoTav;

static class Blocks
{
    // Block i: its number in the first four bytes, then bytes that depend on
    // the number and the place, so that a block out of place or shifted shows.
    internal static byte[] Make(int number, int size)
    {
        byte[] block = new byte[size];
        for (int j = 0; j < size; j++)
            block[j] = (byte)(number * 31 + j);
        BitConverter.GetBytes(number).CopyTo(block, 0);
        return block;
    }

    internal static bool At(byte[] buffer, int offset, int number, int size)
    {
        byte[] expected = Make(number, size);
        for (int j = 0; j < size; j++)
            if (buffer[offset + j] != expected[j])
                return false;
        return true;
    }

    internal static bool All(byte[] buffer, int offset, int count, byte value)
    {
        for (int j = offset; j < offset + count; j++)
            if (buffer[j] != value)
                return false;
        return true;
    }
}

// Records every message; locks itself, since both threads log.
sealed class RecordingLogger
{
    internal sealed class Line
    {
        internal LogLevel Level;
        internal string Module, Message, ClassName, Function;
        internal int Number;
    }

    readonly List<Line> lines = new List<Line>();

    internal void Log(LogLevel level, string module, string message, string className, string function, int line)
    {
        lock (lines)
            lines.Add(new Line { Level = level, Module = module, Message = message, ClassName = className,
                                 Function = function, Number = line });
    }

    internal List<Line> Lines
    {
        get
        {
            lock (lines)
                return lines.ToList();
        }
    }

    internal int Count(string message)
    {
        return Lines.Count(l => l.Message == message);
    }

    internal int CountStarting(string head)
    {
        return Lines.Count(l => l.Message.StartsWith(head, StringComparison.Ordinal));
    }

    internal void Clear()
    {
        lock (lines)
            lines.Clear();
    }
}

// What the ring counted since a first snapshot.
sealed class Totals
{
    readonly RingStatus start = Ring.GetStatus();

    internal long Written { get { return Ring.GetStatus().TotalWritten - start.TotalWritten; } }
    internal long Read { get { return Ring.GetStatus().TotalRead - start.TotalRead; } }
    internal long Silence { get { return Ring.GetStatus().TotalSilence - start.TotalSilence; } }

    internal static bool AddUp(RingStatus s)
    {
        return s.TotalWritten == s.TotalRead + s.TotalSkipped + s.TotalDiscarded + s.PendingSkip + s.Buffered;
    }
}
