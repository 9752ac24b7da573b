"""The Group Policy template against what the program reads.

Usage: test_policy_template.py ADMX ADML POLICY_RULES_H KEY
ADMX and ADML are the template the build wrote, POLICY_RULES_H the header
that names the values the program reads, KEY the key it reads ('/' between
key names). A template that writes another key or value name, a type the program
refuses or a range it ignores, or that the Group Policy editor cannot load
(a text or presentation it does not define) fails here.
"""

import re
import sys
import unittest
import xml.etree.ElementTree as ET

NS = {"p": "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"}
ADMX = ADML = RULES = KEY = None


class PolicyTemplate(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.admx = ET.parse(ADMX).getroot()
        cls.adml = ET.parse(ADML).getroot()
        with open(RULES) as f:
            rules = f.read()
        cls.names = dict(re.findall(r'inline const QString (\w+)Name = QStringLiteral\("(\w+)"\);', rules))
        cls.max_hours = re.search(r"maximumHoursBetweenChecks = (\d+);", rules).group(1)
        cls.max_kbps = re.search(r"maximumDownloadKBpsLimit = (\d+);", rules).group(1)
        cls.policies = {p.get("name"): p for p in cls.admx.iterfind("p:policies/p:policy", NS)}

    def test_every_value_the_program_reads_and_no_other(self):
        self.assertEqual(len(self.names), 6, self.names)
        written = set()
        for policy in self.policies.values():
            self.assertEqual(policy.get("key"), KEY.replace("/", "\\"))
            if policy.get("valueName"):
                written.add(policy.get("valueName"))
            written.update(e.get("valueName") for e in policy.find("p:elements", NS) or [])
        self.assertEqual(written, set(self.names.values()))

    def test_types_and_ranges_the_program_accepts(self):
        switch = self.policies[self.names["updatesEnabled"]]
        self.assertEqual(switch.find("p:enabledValue/p:decimal", NS).get("value"), "1")
        self.assertEqual(switch.find("p:disabledValue/p:decimal", NS).get("value"), "0")
        hours = self.policies[self.names["minimumHours"]].find("p:elements/p:decimal", NS)
        self.assertEqual((hours.get("minValue"), hours.get("maxValue")), ("0", self.max_hours))
        rate = self.policies[self.names["maximumDownload"]].find("p:elements/p:decimal", NS)
        self.assertEqual((rate.get("minValue"), rate.get("maxValue")), ("0", self.max_kbps))
        # The words the program reads, and no other.
        words = [s.text for s in self.policies[self.names["meteredConnections"]].iterfind(
            "p:elements/p:enum/p:item/p:value/p:string", NS)]
        self.assertEqual(words, ["ask", "defer", "allow"])
        for name in ("maximumVersion", "updateUrl"):
            self.assertIsNotNone(self.policies[self.names[name]].find("p:elements/p:text", NS), name)

    def test_every_text_and_presentation_is_defined(self):
        strings = {s.get("id") for s in self.adml.iterfind("p:resources/p:stringTable/p:string", NS)}
        presentations = {p.get("id"): p for p in self.adml.iterfind("p:resources/p:presentationTable/p:presentation",
                                                                    NS)}
        text = ET.tostring(self.admx, encoding="unicode")
        used = set(re.findall(r"\$\(string\.(\w+)\)", text))
        self.assertTrue(used)
        self.assertEqual(used - strings, set())
        for name, policy in self.policies.items():
            reference = policy.get("presentation")
            if reference is None:
                continue
            presentation = presentations[re.fullmatch(r"\$\(presentation\.(\w+)\)", reference).group(1)]
            elements = {e.get("id") for e in policy.find("p:elements", NS)}
            self.assertEqual({c.get("refId") for c in presentation}, elements, name)


if __name__ == "__main__":
    ADMX, ADML, RULES, KEY = sys.argv[1:5]
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
