// NativeMethods against the library: every plain export declared, __cdecl,
// one-byte bools, the structs of the size the library fills, the version.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using BexoTav;

static class DeclarationTests
{
    internal static void Run(string version, string[] exports)
    {
        Test.Equal(version, Library.Version, "Library.Version");

        MethodInfo[] imports = typeof(NativeMethods).GetMethods(BindingFlags.Public | BindingFlags.Static)
                                   .Where(m => m.GetCustomAttributes(typeof(DllImportAttribute), false).Length > 0)
                                   .ToArray();
        string declared = string.Join(" ", imports.Select(m => m.Name).OrderBy(n => n, StringComparer.Ordinal));
        string exported = string.Join(" ", exports.OrderBy(n => n, StringComparer.Ordinal));
        Test.Equal(exported, declared, "NativeMethods declares the library's plain exports");
        foreach (MethodInfo m in imports)
        {
            DllImportAttribute import = (DllImportAttribute)m.GetCustomAttributes(typeof(DllImportAttribute), false)[0];
            Test.Equal(CallingConvention.Cdecl, import.CallingConvention, m.Name + " is __cdecl");
            List<ParameterInfo> bools = m.GetParameters().Concat(new[] { m.ReturnParameter })
                                            .Where(p => p.ParameterType == typeof(bool)).ToList();
            foreach (ParameterInfo p in bools)
            {
                MarshalAsAttribute marshal = (MarshalAsAttribute)p.GetCustomAttributes(typeof(MarshalAsAttribute), false)
                                                 .FirstOrDefault();
                Test.Check(marshal != null && marshal.Value == UnmanagedType.I1,
                           m.Name + " passes bool " + (p.Name ?? "result") + " as one byte");
            }
        }
        object[] callback = typeof(NativeMethods.TavLogFunction).GetCustomAttributes(typeof(UnmanagedFunctionPointerAttribute), false);
        Test.Check(callback.Length == 1 && ((UnmanagedFunctionPointerAttribute)callback[0]).CallingConvention ==
                                               CallingConvention.Cdecl,
                   "TavLogFunction is __cdecl");

        // The library fills as many bytes as the structs have.
        NativeMethods.TavStatus status = new NativeMethods.TavStatus();
        status.structSize = 1024;  // a newer header's: filled up to the library's size
        Test.Equal(1, NativeMethods.TavGetStatus(ref status), "TavGetStatus");
        Test.Equal((uint)Marshal.SizeOf(typeof(NativeMethods.TavStatus)), status.structSize, "TavStatus's size");
        NativeMethods.TavReadInfo info = new NativeMethods.TavReadInfo();
        info.structSize = 1024;
        byte[] one = new byte[1];
        GCHandle pin = GCHandle.Alloc(one, GCHandleType.Pinned);
        NativeMethods.TavRead2Ex(pin.AddrOfPinnedObject(), 1, 0, ref info, IntPtr.Zero);
        pin.Free();
        Test.Equal((uint)Marshal.SizeOf(typeof(NativeMethods.TavReadInfo)), info.structSize, "TavReadInfo's size");
        Test.Equal(NativeMethods.ReadSilenceNotStarted, info.outcome, "TavRead2Ex with no Reader started");
    }
}
